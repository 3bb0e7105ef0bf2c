from typing import Iterable, Optional, Sequence, Tuple, Union

BytesLike = Union[bytes, bytearray, Sequence[int]]

def convert(
    from_format: str,
    to_format: str,
    input_text: Union[str, BytesLike],
    wrap: Optional[str] = None,
    columns: Optional[int] = None,
    number_sections: bool = False,
    toc: bool = False,
    toc_depth: Optional[int] = None,
    math_method: Optional[str] = None,
    math_url: Optional[str] = None,
    standalone: bool = False,
    template: Optional[str] = None,
    template_dir: Optional[str] = None,
    variables: Optional[Sequence[Tuple[str, str]]] = None,
    metadata: Optional[Sequence[Tuple[str, str]]] = None,
    highlight_style: Optional[str] = None,
    no_highlight: bool = False,
    idiomatic_highlight: bool = False,
    greedy_paragraphs: bool = False,
    extensions: Optional[Sequence[str]] = None,
    epub_cover_image: Optional[BytesLike] = None,
    epub_metadata_xml: Optional[str] = None,
    epub_subdirectory: Optional[str] = None,
    epub_split_level: Optional[int] = None,
    epub_stylesheets: Optional[Sequence[str]] = None,
    docx_reference_doc: Optional[BytesLike] = None,
) -> Union[str, bytes]: ...
