# The Python package quorvex_til in the Debian package (its install rules are in python/). The
# viewer and the converter work without Python, so Python is recommended, not required: the
# extension is built for one Python version, Debian 12's python3. Pillow is needed only by the
# plugin that makes .til a format Pillow knows, so it is a suggestion.
if(QUORVEX_PYTHON_VERSION)
    string(REPLACE "." ";" quorvex_python_parts ${QUORVEX_PYTHON_VERSION})
    list(GET quorvex_python_parts 0 quorvex_python_major)
    list(GET quorvex_python_parts 1 quorvex_python_minor)
    math(EXPR quorvex_python_next "${quorvex_python_minor} + 1")
    string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS
        ", python3 (>= ${QUORVEX_PYTHON_VERSION}), python3 (<< ${quorvex_python_major}.${quorvex_python_next})")
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-pil")
endif()
if(QUORVEX_PYTHON_VERSION)
    string(APPEND CPACK_PACKAGE_DESCRIPTION "

The Python package quorvex_til reads and writes .til files in Python scripts,
and makes .til a format the Python Imaging Library (Pillow) opens and saves.")
endif()
