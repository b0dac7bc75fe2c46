(sys-save-image "no-such-folder/x.img" 0)
(kernel-version)
(sys-load-image "cut.img")
(quote not-reached)
