(%load 5)
(quote not-reached)
