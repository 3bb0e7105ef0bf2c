;;; org_check.el --- print what Org reads from Org files, for the writer's tests  -*- lexical-binding: t -*-
;; Usage: emacs --batch -Q -l tests/org_check.el FILE...
;; For each file one line of JSON: a list of [kind, ...] items in document order, from
;; `org-element-parse-buffer': headlines (level, title), src and example blocks (value),
;; table cells (text), links (type, path), footnote definitions (label), paragraphs (text),
;; keywords (key, value) and comments (text).
(require 'org)
(require 'org-element)
(require 'json)

(defun org-check--text (el)
  (let ((b (org-element-property :contents-begin el))
        (e (org-element-property :contents-end el)))
    (if (and b e) (buffer-substring-no-properties b e) "")))

(defun org-check--summary ()
  (let ((tree (org-element-parse-buffer)) (out '()))
    (org-element-map tree '(headline src-block example-block table-cell link footnote-definition
                                     paragraph keyword comment fixed-width horizontal-rule)
      (lambda (el)
        (pcase (org-element-type el)
          ('headline (push (vector "headline" (org-element-property :level el)
                                   (org-element-property :raw-value el)) out))
          ('src-block (push (vector "src" (org-element-property :value el)) out))
          ('example-block (push (vector "example" (org-element-property :value el)) out))
          ('table-cell (push (vector "cell" (org-check--text el)) out))
          ('link (push (vector "link" (org-element-property :type el) (org-element-property :path el)) out))
          ('footnote-definition (push (vector "footnote" (org-element-property :label el)) out))
          ('paragraph (push (vector "paragraph" (org-check--text el)) out))
          ('keyword (push (vector "keyword" (org-element-property :key el) (org-element-property :value el)) out))
          ('comment (push (vector "comment" (org-element-property :value el)) out))
          ('fixed-width (push (vector "fixed-width" (org-element-property :value el)) out))
          ('horizontal-rule (push (vector "rule") out)))))
    (apply #'vector (nreverse out))))

(dolist (file command-line-args-left)
  (with-temp-buffer
    (insert-file-contents file)
    (let ((org-inhibit-startup t)) (delay-mode-hooks (org-mode)))
    (princ (json-encode (org-check--summary)))
    (princ "\n")))
(setq command-line-args-left nil)
