;;; org_element_summary.el --- print what Org reads from an Org file, for the reader's tests  -*- lexical-binding: t -*-
;; Usage: emacs --batch -Q -l tests/org_element_summary.el FILE
;; Prints one JSON object from `org-element-parse-buffer': headlines (level, title, todo
;; keyword, tags), src blocks (language, value, and the code as Org exports it: without the common
;; indentation, counted in columns), example blocks (that code), the number of list items, table
;; cells, link targets, footnote definition labels and paragraph texts, each in document order.
(require 'org)
(require 'org-element)
(require 'json)

(defun org-summary--cell (el)
  (let ((b (org-element-property :contents-begin el))
        (e (org-element-property :contents-end el)))
    (if (and b e) (buffer-substring-no-properties b e) "")))

(defun org-summary ()
  (let ((tree (org-element-parse-buffer))
        (heads '()) (srcs '()) (examples '()) (items 0) (cells '()) (links '()) (notes '()) (paras '()))
    (org-element-map tree '(headline src-block example-block item table-cell link footnote-definition paragraph)
      (lambda (el)
        (pcase (org-element-type el)
          ('headline (push (vector (org-element-property :level el)
                                   (or (org-element-property :raw-value el) "")
                                   (or (org-element-property :todo-keyword el) "")
                                   (apply #'vector (org-element-property :tags el)))
                           heads))
          ('src-block (let ((value (org-element-property :value el)))
                         (push (vector (or (org-element-property :language el) "")
                                       value
                                       (org-remove-indentation value))
                               srcs)))
          ('example-block (push (org-remove-indentation (org-element-property :value el)) examples))
          ('paragraph (push (string-trim (org-summary--cell el)) paras))
          ('item (setq items (1+ items)))
          ('table-cell (push (org-summary--cell el) cells))
          ('link (push (vector (org-element-property :type el) (org-element-property :path el)) links))
          ('footnote-definition (push (org-element-property :label el) notes)))))
    `((headlines . ,(apply #'vector (nreverse heads)))
      (src . ,(apply #'vector (nreverse srcs)))
      (examples . ,(apply #'vector (nreverse examples)))
      (items . ,items)
      (cells . ,(apply #'vector (nreverse cells)))
      (links . ,(apply #'vector (nreverse links)))
      (footnotes . ,(apply #'vector (nreverse notes)))
      (paragraphs . ,(apply #'vector (nreverse paras))))))

(dolist (file command-line-args-left)
  (with-temp-buffer
    (insert-file-contents file)
    (let ((org-inhibit-startup t)) (delay-mode-hooks (org-mode)))
    (princ (json-encode (org-summary)))
    (terpri)))
(setq command-line-args-left nil)
