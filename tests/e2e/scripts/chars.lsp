(sys-read-char)X
(sys-read-char) 
(sys-read-char)
(sys-read-char)
(sys-read-char)á
(sys-read-char) 
(sys-read-char)
(sys-read-char)€
(sys-read-char)Ÿ
(sys-read-char)ÿ
(sys-peek-char)Q
(quote after-peek)
(sys-unread-char (sys-read-char))Z
(quote after-unread)
(sys-listen)
(sys-listen)