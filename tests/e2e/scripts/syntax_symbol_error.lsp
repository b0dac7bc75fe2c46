(setsyntax 5 t)
(quote not-reached)
