// Test helper for Windows: an installer stand-in that Authenticode can sign. A moment after it
// starts it writes its working directory to %TEMP%\<its own file name>.marker, as the tests' installer
// script does on Linux.
#include <string>
#include <windows.h>

static std::string utf8(const std::wstring &text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

int main()
{
    Sleep(1000);
    wchar_t buffer[MAX_PATH];
    const std::wstring self(buffer, GetModuleFileNameW(nullptr, buffer, MAX_PATH));
    const std::wstring name = self.substr(self.find_last_of(L"\\/") + 1);
    std::wstring temp(buffer, GetEnvironmentVariableW(L"TEMP", buffer, MAX_PATH));
    std::wstring cwd(buffer, GetCurrentDirectoryW(MAX_PATH, buffer));
    for (wchar_t &c : cwd)
        if (c == L'\\') c = L'/';
    const std::wstring marker = temp + L"\\" + name + L".marker";
    const std::wstring part = marker + L".part";
    const HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    const std::string text = utf8(cwd) + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
    return MoveFileExW(part.c_str(), marker.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
