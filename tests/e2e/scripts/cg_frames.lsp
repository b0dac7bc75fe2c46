(dummy-call (quote (catch frames special bindings and every non-local exit)))
(set (quote *in-try*) nil)
(set (quote *sv*) 10)
(set (quote *cleanup*) nil)
(dummy-call (set-symbol-function (quote try) (%cg (quote (
  (75 nil try-x try-s) (2 2 2) try-s
  (19 t) (39) (123 *in-try* 6)
  (19 try-tag) (8 try-body) (77)
  try-x (43 *in-try* 7) (10)
  (75 try-body tb-x tb-s) tb-s (36 1 4) (23 1 5) (apply 2) tb-x (48) (10))))))
(dummy-call (set-symbol-function (quote sys-error) (%cg (quote (
  (75 nil se-x se-s) (2 3 3) se-s
  (42 *in-try*) (64 se-report)
  (21 err) (35 4) (35 5) (35 6) (74 5) (125) (21 try-tag) (92)
  se-report (35 4) (35 5) (22 6) (report-system-error)
  se-x (10))))))
(dummy-call (set-symbol-function (quote catcher) (%cg (quote (
  (75 nil ca-x ca-s) (2 3 3) ca-s (22 4) (8 ca-body) (77) ca-x (10)
  (75 ca-body cb-x cb-s) cb-s (36 1 5) (23 1 6) (apply 2) cb-x (48) (10))))))
(dummy-call (set-symbol-function (quote thrower) (%cg (quote (
  (75 nil th-x th-s) (2 2 2) th-s (35 4) (22 5) (92) th-x (10))))))
(dummy-call (set-symbol-function (quote thrower-mv) (%cg (quote (
  (75 nil tm-x tm-s) (2 3 3) tm-s (35 5) (22 6) (values 2) (35 4) (92) tm-x (10))))))
(dummy-call (set-symbol-function (quote binder) (%cg (quote (
  (75 nil bi-x bi-s) (2 3 3) bi-s (123 *sv* 4) (35 5) (22 6) (apply 2) bi-x (43 *sv* 7) (10))))))
(dummy-call (set-symbol-function (quote read-sv) (%cg (quote (
  (75 nil rs-x rs-s) (2 0 0) rs-s (86 *sv*) rs-x (10))))))
(dummy-call (set-symbol-function (quote throw-sv) (%cg (quote (
  (75 nil ts-x ts-s) (2 1 1) ts-s (35 4) (86 *sv*) (92) ts-x (10))))))
(dummy-call (quote (catch and throw)))
(catcher (quote x) (quote thrower) (quote (x 5)))
(catcher (quote x) (quote thrower-mv) (quote (x 1 2)))
(catcher (quote x) (quote catcher) (quote (x thrower (x 1))))
(catcher (quote x) (quote catcher) (quote (y thrower (x 2))))
(catcher (quote x) (quote values) (quote (3 4)))
(try (quote thrower) (quote (nowhere 1)))
(dummy-call (quote (bindings are undone on every exit)))
(binder 20 (quote read-sv) nil)
(read-sv)
(catcher (quote x) (quote binder) (quote (99 throw-sv (x))))
(read-sv)
(catcher (quote x) (quote binder) (quote (1 binder (2 binder (3 throw-sv (x))))))
(read-sv)
(try (quote binder) (quote (30 symbol-function (5))))
(read-sv)
(dummy-call (quote (trap frames: cleanups run and the exit goes on)))
(dummy-call (set-symbol-function (quote protect) (%cg (quote (
  (75 nil pr-x pr-s) (2 2 2) pr-s
  (9 pr-body) (73) (19 t) (44 *cleanup*) (74 4) (131)
  pr-x (10)
  (75 pr-body pb-x pb-s) pb-s
  (21 nil) (21 nil) (36 1 4) (23 1 5) (apply 2) (73) (74 3) (125)
  pb-x (48) (10))))))
(dummy-call (set-symbol-function (quote traplist) (%cg (quote (
  (75 nil tl-x tl-s) (2 2 2) tl-s (9 tl-body) (77) tl-x (10)
  (75 tl-body tlb-x tlb-s) tlb-s
  (21 nil) (21 nil) (36 1 4) (23 1 5) (apply 2) (73) (74 3) (125)
  tlb-x (48) (10))))))
(dummy-call (set-symbol-function (quote trapmostlist) (%cg (quote (
  (75 nil tml-x tml-s) (2 2 2) tml-s (130 tml-body) (77) tml-x (10)
  (75 tml-body tmb-x tmb-s) tmb-s
  (21 nil) (21 nil) (36 1 4) (23 1 5) (apply 2) (73) (74 3) (125)
  tmb-x (48) (10))))))
(catcher (quote y) (quote protect) (quote (values (1 2))))
*cleanup*
(set (quote *cleanup*) nil)
(catcher (quote x) (quote protect) (quote (thrower (x 5))))
*cleanup*
(set (quote *cleanup*) nil)
(catcher (quote x) (quote protect) (quote (thrower-mv (x 6 7))))
(catcher (quote x) (quote protect) (quote (binder (40 throw-sv (x)))))
(read-sv)
(traplist (quote unwind-stack*) (quote (error target 1 2)))
(traplist (quote trapmostlist) (quote (unwind-stack* (system-quit nil 9))))
(traplist (quote trapmostlist) (quote (unwind-stack* (error nil 9))))
(catcher (quote x) (quote traplist) (quote (thrower (x 3))))
(catcher (quote x) (quote unwind-stack) (quote ((7 8) throw x)))
(unwind-stack (quote (1 2)) nil nil)
(unwind-stack* nil nil 3 4)
(try (quote unwind-stack*) (quote (throw nowhere 1)))
(try (quote unwind-stack) (quote ((1 . 2) throw x)))
(dummy-call (quote (return-from and go through jump closures)))
(dummy-call (set-symbol-function (quote block-fn) (%cg (quote (
  (75 bl-code bl-x bl-s) (2 2 2) bl-s
  (35 4) (52 bl-l) (39) (22 5) (cons) (apply 2)
  bl-l (77) bl-x (10))))))
(dummy-call (set-symbol-function (quote returner) (%cg (quote (
  (75 nil rt-x rt-s) (2 3 3) rt-s (21 return-from) (35 4) (35 5) (22 6) (unwind-stack* 4) rt-x (10))))))
(dummy-call (set-symbol-function (quote goer) (%cg (quote (
  (75 nil go-x go-s) (2 1 1) go-s (21 go) (22 4) (unwind-stack* 2) go-x (10))))))
(dummy-call (set-symbol-function (quote returner-p) (%cg (quote (
  (75 nil rp-x rp-s) (2 2 2) rp-s
  (123 *sv* 5) (9 rp-body) (73) (86 *sv*) (44 *cleanup*) (74 5) (131)
  rp-x (43 *sv* 6) (10)
  (75 rp-body rb-x rb-s) rb-s
  (21 return-from) (36 1 4) (86 *sv*) (39) (19 done) (unwind-stack* 4)
  rb-x (48) (10))))))
(dummy-call (set-symbol-function (quote save-j) (%cg (quote (
  (75 nil sj-x sj-s) (2 1 1) sj-s (22 4) (44 *saved-j*) (19 saved) sj-x (10))))))
(dummy-call (set-symbol-function (quote returner-stale) (%cg (quote (
  (75 nil rs2-x rs2-s) (2 0 0) rs2-s (21 return-from) (41 *saved-j*) (21 1) (19 2) (unwind-stack* 4) rs2-x (10))))))
(block-fn (quote returner) (quote (1 2)))
(block-fn (quote goer) nil)
(set (quote *cleanup*) nil)
(block-fn (quote returner-p) (quote (50)))
*cleanup*
(read-sv)
(block-fn (quote save-j) nil)
(try (quote returner-stale) nil)
(try (quote returner) (quote (not-a-jump-closure 1 2)))
(dummy-call (quote (leaving nested bodies of one function)))
(dummy-call (set-symbol-function (quote rel-fn) (%cg (quote (
  (75 rel-main rl-x rl-s) (2 1 1) rl-s (19 rel-tag) (8 rel-body) (19 normal) (63 rl-x)
  rl-out (77)
  rl-x (10)
  (75 rel-body rlb-x rlb-s) rlb-s (23 1 4) (104) (11 1 4 rl-out) rlb-x (48) (10))))))
(rel-fn 41)
(try (quote thrower) (quote (rel-tag 1)))
(dummy-call (quote (a throw through a hundred frames each binding *sv*)))
(dummy-call (set-symbol-function (quote deep) (%cg (quote (
  (75 nil dp-x dp-s) (2 1 1) dp-s
  (123 *sv* 4) (22 4) (84 0) (66 dp-bottom)
  (5 deep) (22 4) (103) (39) (7 1 7)
  dp-x (43 *sv* 5) (10)
  dp-bottom (21 deep-tag) (19 bottom) (72) (92))))))
(catcher (quote deep-tag) (quote deep) (quote (100)))
(read-sv)
(dummy-call (quote (a throw from inside a cleanup replaces the throw that ran it)))
(dummy-call (set-symbol-function (quote protect-throw) (%cg (quote (
  (75 nil pt2-x pt2-s) (2 2 2) pt2-s
  (9 pt2-body) (21 ct-tag) (19 from-cleanup) (72) (92)
  pt2-x (10)
  (75 pt2-body pt2b-x pt2b-s) pt2b-s
  (21 nil) (21 nil) (36 1 4) (23 1 5) (apply 2) (73) (74 3) (125)
  pt2b-x (48) (10))))))
(catcher (quote x) (quote catcher) (quote (ct-tag protect-throw (thrower (x 5)))))
(dummy-call (quote (return-from out of a closure called two frames deep)))
(dummy-call (set-symbol-function (quote rf-block) (%cg (quote (
  (75 nil rb2-x rb2-s) (2 0 0) rb2-s
  (52 rb2-l) (39) (50 1) (61 4 0) (51 rf-clo) (49)
  (21 rf-middle) (funcall 2)
  rb2-l (77) rb2-x (10)
  (75 rf-clo rc-x rc-s) (2 0 0) rc-s
  (46) (21 return-from) (24 0) (39) (19 escaped) (unwind-stack* 3) rc-x (47 4) (10))))))
(dummy-call (set-symbol-function (quote rf-middle) (%cg (quote (
  (75 nil rm-x rm-s) (2 1 1) rm-s (21 rf-inner) (22 4) (funcall 2) (19 normal) rm-x (10))))))
(dummy-call (set-symbol-function (quote rf-inner) (%cg (quote (
  (75 nil ri-x ri-s) (2 1 1) ri-s (22 4) (funcall 1) (19 normal) ri-x (10))))))
(rf-block)
(dummy-call (quote (errors from the kernel reach sys-error which throws)))
(try (quote symbol-function) (quote (5)))
(try (quote set) (quote (t 1)))
(try (quote catcher) (quote (x symbol-function (5))))
(set (quote *cleanup*) nil)
(try (quote protect) (quote (symbol-function (5))))
*cleanup*
(dummy-call (quote (the stack limits)))
(dummy-call (set-symbol-function (quote runaway) (%cg (quote (
  (75 nil ru-x ru-s) (2 0 0) ru-s (5 runaway) (7 0 5) ru-x (10))))))
(dummy-call (set-symbol-function (quote runaway-f) (%cg (quote (
  (75 nil rf-x rf-s) (2 0 0) rf-s (19 runaway-f) (funcall 1) rf-x (10))))))
(try (quote runaway) nil)
(try (quote runaway) nil)
(stack-ok nil)
(try (quote runaway) nil)
(stack-ok nil)
(try (quote runaway-f) nil)
(stack-ok nil)
(dummy-call (set (quote circle) (cons 1 nil)))
(dummy-call (set-symbol-function (quote f-rplacd) (%cg (quote ((75 nil rd-x rd-s) (2 2 2) rd-s (35 4) (22 5) (108) rd-x (10))))))
(dummy-call (f-rplacd circle circle))
(dummy-call (set-symbol-function (quote f-count-args) (%cg (quote ((75 nil fc-x fc-s) (2 0) fc-s (0) fc-x (10))))))
(try (quote apply) (cons (quote f-count-args) (cons circle nil)))
(stack-ok nil)
(dummy-call (set-symbol-function (quote spread) (%cg (quote ((75 nil sp-x sp-s) (2 1 1) sp-s (22 4) (59) (74 3) (0) sp-x (10))))))
(try (quote spread) (cons circle nil))
(stack-ok nil)
(%bmode nil)
(%funcall (quote binder) 5 (quote read-sv) nil)
(dummy-call (quote (an error outside any try goes to the top level as an error exit)))
(dummy-call (quote (the binding made by binder is undone before the cleanup of protect-print prints the value)))
(dummy-call (set-symbol-function (quote protect-print) (%cg (quote (
  (75 nil pp-x pp-s) (2 2 2) pp-s
  (9 pp-body) (73) (86 *sv*) (sys-print 1) (74 4) (131)
  pp-x (10)
  (75 pp-body ppb-x ppb-s) ppb-s
  (21 nil) (21 nil) (36 1 4) (23 1 5) (apply 2) (73) (74 3) (125)
  ppb-x (48) (10))))))
(protect-print (quote binder) (quote (77 runaway nil)))
