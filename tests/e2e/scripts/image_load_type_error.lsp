(sys-load-image 5)
(quote not-reached)
