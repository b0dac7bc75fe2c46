(sys-unread-char 5)
(quote not-reached)
