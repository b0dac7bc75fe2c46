(dummy-call (set-symbol-function (quote my-cons) (symbol-function (quote cons))))
(my-cons 1)
