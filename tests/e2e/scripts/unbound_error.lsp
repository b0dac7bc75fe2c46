(symbol-value (quote zzz))
(exit-to-shell)
