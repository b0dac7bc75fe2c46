(quote foobar)
(quote FooBar)
(quote a-b*c)
(quote \()
(quote a\ b)
(quote \a)
(quote -)
(quote -a)
(quote --5)
32767
32768
-32768
-70000
70000
0
-0
(quote (a . (b c)))
(quote (a b . c d))
(quote (x (y]
(quote z)
(quote ((a) (b (c)) ()))
"(a b)"
"two
lines"
""
(quote (1 "s" -2 40000))
(quote (quote x))
(exit-to-shell)
