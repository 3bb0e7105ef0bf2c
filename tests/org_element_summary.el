;;; org_element_summary.el --- print what Org reads from an Org file, for the reader's tests  -*- lexical-binding: t -*-
;; Usage: emacs --batch -Q -l tests/org_element_summary.el FILE
;; Prints one JSON object from `org-element-parse-buffer': headlines (level, title, todo
;; keyword, tags), src blocks (language, value), the number of list items, table cells,
;; link targets and footnote definition labels, each in document order.
(require 'org)
(require 'org-element)
(require 'json)

(defun org-summary--cell (el)
  (let ((b (org-element-property :contents-begin el))
        (e (org-element-property :contents-end el)))
    (if (and b e) (buffer-substring-no-properties b e) "")))

(defun org-summary ()
  (let ((tree (org-element-parse-buffer))
        (heads '()) (srcs '()) (items 0) (cells '()) (links '()) (notes '()))
    (org-element-map tree '(headline src-block item table-cell link footnote-definition)
      (lambda (el)
        (pcase (org-element-type el)
          ('headline (push (vector (org-element-property :level el)
                                   (or (org-element-property :raw-value el) "")
                                   (or (org-element-property :todo-keyword el) "")
                                   (apply #'vector (org-element-property :tags el)))
                           heads))
          ('src-block (push (vector (or (org-element-property :language el) "")
                                    (org-element-property :value el))
                            srcs))
          ('item (setq items (1+ items)))
          ('table-cell (push (org-summary--cell el) cells))
          ('link (push (vector (org-element-property :type el) (org-element-property :path el)) links))
          ('footnote-definition (push (org-element-property :label el) notes)))))
    `((headlines . ,(apply #'vector (nreverse heads)))
      (src . ,(apply #'vector (nreverse srcs)))
      (items . ,items)
      (cells . ,(apply #'vector (nreverse cells)))
      (links . ,(apply #'vector (nreverse links)))
      (footnotes . ,(apply #'vector (nreverse notes))))))

(dolist (file command-line-args-left)
  (with-temp-buffer
    (insert-file-contents file)
    (let ((org-inhibit-startup t)) (delay-mode-hooks (org-mode)))
    (princ (json-encode (org-summary)))
    (terpri)))
(setq command-line-args-left nil)
