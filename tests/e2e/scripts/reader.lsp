(quote foo)
(quote f\oo)
123
40000
-5
(quote -x)
(quote (a b . c))
(quote (a .b))
(quote (a (b (c]
()
"a\b"
(cons 1 (cons 2 3))
(quote (1 2 3))
(exit-to-shell)
