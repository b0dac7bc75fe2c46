(sref (structure (quote a)) 1)
(quote not-reached)
