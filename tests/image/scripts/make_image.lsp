(set (quote *data*) (quote ("saved text" 12345 some-symbol (nested (1 2)) -7)))
(set (quote boot) (%cg (quote ((75 nil ex st) (2 0 0) st (21 "again.img") (19 0) (sys-save-image) (sys-print 1) (19 nil) (machine-address) (sys-print 1) (gc 0) (42 *data*) (sys-print 1) (exit-to-shell) ex (10)))))
(sys-save-image "seg.img" (values 2 (set-symbol-function (quote interpreter) boot)))
