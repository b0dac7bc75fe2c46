(first (quote (1)))
(exit-to-shell)
