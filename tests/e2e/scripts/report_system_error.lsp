(report-system-error 9 5 (quote foo))
(quote not-reached)
