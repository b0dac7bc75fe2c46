(set (quote v) (cons 1 2))
v
(cons (cons 1 2) (quote x))
t
nil
"self"
-7
(dummy-call (set-symbol-function (quote my-cons) (symbol-function (quote cons))))
(my-cons (quote a) (my-cons 2 nil))
(dummy-call (set-macro-function (quote mymac) (symbol-function (quote cons))))
(mymac 1 2)
