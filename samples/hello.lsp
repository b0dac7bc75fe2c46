(quote (hello from the kernel))
(cons 1 (cons 2 (cons 3 nil)))
(set (quote greeting) "Hello")
greeting
(symbol-name (quote car))
(exit-to-shell)
