(sys-load-image "no-such-image.img")
(quote not-reached)
