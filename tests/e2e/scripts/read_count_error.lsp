(sys-read 1 2)
(quote not-reached)
