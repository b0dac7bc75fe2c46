(count-atoms-in-code (quote x))
(exit-to-shell)
