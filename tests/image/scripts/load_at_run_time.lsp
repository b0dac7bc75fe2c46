(sys-print (quote before))
(sys-load-image "world.img")
(quote not-reached)
