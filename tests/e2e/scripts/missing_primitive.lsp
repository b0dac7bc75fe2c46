(call-dll 1)
(exit-to-shell)
