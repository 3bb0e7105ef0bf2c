;;; org_lint.el --- what org-lint and org-element make of Org files, for the writers' tests  -*- lexical-binding: t -*-
;; Usage: emacs --batch -Q -l tests/org_lint.el FILE...
;; For each file one line of JSON: {"lint": [[checker, line, message], ...], "elements": [...]}.
;; "lint" holds every report of `org-lint' (all checkers); "elements" lists the elements of
;; `org-element-parse-buffer' in document order as [type, detail]: the block type of a special
;; block, the backend and value of an export block, the caption of a table, the text of a
;; paragraph, the title of a headline, and "" for other elements.
(require 'org)
(require 'org-element)
(require 'org-lint)
(require 'json)

(defun org-lint-json--text (el)
  (let ((b (org-element-property :contents-begin el))
        (e (org-element-property :contents-end el)))
    (if (and b e) (buffer-substring-no-properties b e) "")))

(defun org-lint-json--detail (el)
  (pcase (org-element-type el)
    ('special-block (org-element-property :type el))
    ('export-block (concat (org-element-property :type el) ":" (org-element-property :value el)))
    ('table (let ((cap (org-element-property :caption el)))
              (if cap (org-element-interpret-data (car (car cap))) "")))
    ('paragraph (org-lint-json--text el))
    ('headline (org-element-property :raw-value el))
    (_ "")))

(dolist (file command-line-args-left)
  (with-temp-buffer
    (insert-file-contents file)
    (setq default-directory (file-name-directory (expand-file-name file)))
    (let ((org-inhibit-startup t)) (delay-mode-hooks (org-mode)))
    (let ((tree (org-element-parse-buffer)) (lint '()) (elements '()))
      (org-element-map tree org-element-all-elements
        (lambda (el)
          (push (vector (symbol-name (org-element-type el)) (org-lint-json--detail el)) elements)))
      (dolist (r (org-lint))
        (let ((v (cadr r)))
          (push (vector (symbol-name (org-lint-checker-name (aref v 3))) (aref v 0) (aref v 2)) lint)))
      (princ (json-encode `((lint . ,(apply #'vector (nreverse lint)))
                            (elements . ,(apply #'vector (nreverse elements))))))
      (terpri))))
(setq command-line-args-left nil)
