(cons (quote {{1000000/60*(}}x{{1000000/60*)}}) (size-of-object (gc)))
(size-of-object (cons (quote ({{300000/30*(a) }})) (size-of-object (gc))))
(exit-to-shell)
