(getsyntax (quote ab))
(quote not-reached)
