(my-undefined-fn 1)
(quote not-reached)
