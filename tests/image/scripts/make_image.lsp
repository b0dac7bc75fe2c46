(set (quote *data*) (list "saved text" 12345 (quote some-symbol) (list (quote nested) (list 1 2)) -7))
(set (quote boot) (%cg (quote ((75 nil ex st) (2 0 0) st (21 "again.img") (19 0) (sys-save-image) (sys-print 1) (19 nil) (machine-address) (sys-print 1) (gc 0) (42 *data*) (sys-print 1) (exit-to-shell) ex (10)))))
(sys-print (machine-address nil))
(sys-save-image (car (list "world.img" (set-symbol-function (quote interpreter) boot) (sys-save-image "seg.img" 2))) 0)
