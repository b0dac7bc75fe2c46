(cons (quote {{1000000/60*(}}x{{1000000/60*)}}) (size-of-object (gc)))
(exit-to-shell)
