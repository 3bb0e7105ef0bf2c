"""Writing a generated source only when its text changes, so that a rerun of a generator whose
inputs were touched but not edited rebuilds nothing."""


def write_if_changed(path, text):
    try:
        with open(path, "r") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w") as f:
        f.write(text)
