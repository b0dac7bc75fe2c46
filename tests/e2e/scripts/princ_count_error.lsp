(sys-princ)
(quote not-reached)
