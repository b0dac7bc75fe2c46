(cons 1)
(quote not-reached)
