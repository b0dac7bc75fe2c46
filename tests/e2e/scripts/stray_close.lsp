)
(quote not-reached)
