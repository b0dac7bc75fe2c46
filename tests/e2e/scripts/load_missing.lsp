(%load "no-such-file.lsp")
(quote not-reached)
