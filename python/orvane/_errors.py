"""The exception that carries an engine's own failure."""

# The engines' error codes (HRESULT values, as signed 32-bit numbers).
E_FAIL = -2147467259         # 0x80004005
E_INVALIDARG = -2147024809   # 0x80070057
E_OUTOFMEMORY = -2147024882  # 0x8007000E


class EngineError(Exception):
    """An engine refused its input or failed during the estimation.

    ``message`` is the engine's own text and ``code`` its error code
    (``E_FAIL``, ``E_INVALIDARG`` or ``E_OUTOFMEMORY``, as signed numbers).
    """

    def __init__(self, message, code):
        super().__init__(message, code)
        self.message = message
        self.code = code

    def __str__(self):
        return self.message
