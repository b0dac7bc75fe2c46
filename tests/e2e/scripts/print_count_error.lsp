(sys-print 1 2 3)
(quote not-reached)
