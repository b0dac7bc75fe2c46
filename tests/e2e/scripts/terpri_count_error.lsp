(sys-terpri 1 2)
(quote not-reached)
