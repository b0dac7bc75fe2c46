(kernel-version)
(sys-save-image 5 0)
(quote not-reached)
