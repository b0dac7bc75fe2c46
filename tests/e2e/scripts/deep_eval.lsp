{{no-stress}}{{100000*(cons 1 }}2{{100000*)}}
(quote not-reached)
