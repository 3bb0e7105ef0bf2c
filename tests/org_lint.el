;;; org_lint.el --- what org-lint reports on Org files, for the writers' tests  -*- lexical-binding: t -*-
;; Usage: emacs --batch -Q -l tests/org_lint.el FILE...
;; For each file one line of JSON: a list of [checker, line, message] items, one per report of
;; `org-lint' (every checker), after `org-element-parse-buffer' has read the whole file.
(require 'org)
(require 'org-element)
(require 'org-lint)
(require 'json)

(dolist (file command-line-args-left)
  (with-temp-buffer
    (insert-file-contents file)
    (setq default-directory (file-name-directory (expand-file-name file)))
    (let ((org-inhibit-startup t)) (delay-mode-hooks (org-mode)))
    (org-element-parse-buffer)
    (let ((out '()))
      (dolist (r (org-lint))
        (let ((v (cadr r)))
          (push (vector (symbol-name (org-lint-checker-name (aref v 3)))
                        (aref v 0) (aref v 2))
                out)))
      (princ (json-encode (apply #'vector (nreverse out))))
      (terpri))))
(setq command-line-args-left nil)
