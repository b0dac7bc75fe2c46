;; The same work as bench/num_bench.cpp, for the peer: milliseconds of real
;; time for each step.  The clock may tick in steps of several milliseconds,
;; so a step is repeated until at least 200 ms have passed.
(defun per-call-ms (thunk)
  (let ((start (get-internal-real-time))
        (min-ticks (floor internal-time-units-per-second 5))
        (calls 0))
    (loop do (funcall thunk) (incf calls)
          until (>= (- (get-internal-real-time) start) min-ticks))
    (/ (* 1000.0 (- (get-internal-real-time) start)) internal-time-units-per-second calls)))
(defvar *sink* nil) ; results are kept, so the compiler cannot drop the work
;; Exponents the compiler cannot see, so that it cannot fold the powers.
(defvar *three* 3)
(defvar *seven* 7)
(defun fact (n) (let ((acc 1)) (loop for i from 2 to n do (setf acc (* acc i))) acc))
(defun decimal-digits (f)
  (let ((groups 0) (last 0))
    (loop (multiple-value-bind (q r) (truncate f 1000000000)
            (setf f q last r) (incf groups)
            (when (zerop q) (return))))
    (+ (* 9 (1- groups)) (length (princ-to-string last)))))
(compile 'fact)
(compile 'decimal-digits)
(let* ((a (expt *three* 200000))
       (b (expt *seven* 150000))
       (p (* a b))
       (f (fact 20000)))
  (format t "peer 3^200000 * 7^150000: ~,1f ms (the powers: ~,1f ms)~%"
          (per-call-ms (lambda () (setf *sink* (* a b))))
          (per-call-ms (lambda () (setf *sink* (list (expt *three* 200000) (expt *seven* 150000))))))
  (format t "peer divided back: ~,1f ms (~a)~%"
          (per-call-ms (lambda () (setf *sink* (truncate p a)))) (if (= (truncate p a) b) "exact" "WRONG"))
  (format t "peer (fact 20000): ~,1f ms~%" (per-call-ms (lambda () (fact 20000))))
  (format t "peer decimal digits by truncate by 10^9: ~d digits: ~,1f ms~%"
          (decimal-digits f) (per-call-ms (lambda () (decimal-digits f)))))
