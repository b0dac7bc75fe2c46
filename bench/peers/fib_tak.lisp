;; The same FIB and TAK as bench/cg_bench.cpp, compiled by the peer without
;; declarations; milliseconds per call, best of the rounds.
(defun fib (n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))
(defun tak (x y z) (if (not (< y x)) z (tak (tak (- x 1) y z) (tak (- y 1) z x) (tak (- z 1) x y))))
(compile 'fib)
(compile 'tak)
(defun best-ms (thunk rounds)
  ;; The real-time clock may tick in steps of several milliseconds: each
  ;; round repeats the call until at least 200 ms have passed.
  (let ((best nil)
        (min-ticks (floor internal-time-units-per-second 5)))
    (dotimes (r rounds best)
      (let ((start (get-internal-real-time))
            (calls 0))
        (loop do (funcall thunk) (incf calls)
              until (>= (- (get-internal-real-time) start) min-ticks))
        (let ((ms (/ (* 1000.0 (- (get-internal-real-time) start))
                     internal-time-units-per-second calls)))
          (when (or (null best) (< ms best)) (setf best ms)))))))
(let ((n (parse-integer (or (second sb-ext:*posix-argv*) "23"))))
  (format t "peer fib ~d: ~,3f ms per call~%" n (best-ms (lambda () (fib n)) 5))
  (format t "peer tak 18 12 6: ~,3f ms per call~%" (best-ms (lambda () (tak 18 12 6)) 5)))
