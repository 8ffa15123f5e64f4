#pragma once

// HRESULT for a platform call that has just failed. The call failed even when it left the
// last error at zero, so that case still yields a failure.
inline HRESULT HResultFromLastError()
{
    const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    return FAILED(hr) ? hr : E_FAIL;
}
