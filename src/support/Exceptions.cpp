#include "support/Exceptions.h"

namespace bmputil {
namespace {

// Replaces the one "%s" of `pattern` with `arg`.
std::string format(std::string_view pattern, std::string_view arg) {
    const auto at = pattern.find("%s");
    std::string text(pattern.substr(0, at));
    text += arg;
    text += pattern.substr(at + 2);
    return text;
}

}  // namespace

EAbort::EAbort() : Exception("処理を中断しました", "Stopped") {}

EConvertError::EConvertError(std::string_view text)
    : Exception(format("'%s' は整数ではありません", text), format("'%s' is not a whole number", text)) {}

EDivByZero::EDivByZero() : Exception("ゼロによる除算", "Division by zero: a tile count is 0") {}

ERangeError ERangeError::countBelowOne(std::string_view text) {
    return ERangeError(format("分割数 '%s' は 1 以上でなければなりません", text),
                       format("The tile count '%s' must be 1 or more", text));
}

ERangeError ERangeError::countTooLarge(std::string_view text) {
    return ERangeError(format("分割数 '%s' が大きすぎます", text),
                       format("The tile count '%s' is too large", text));
}

EInvalidOperation::EInvalidOperation()
    : Exception("ビットマップを持っている時のみイメージの変更が可能です",
                "Only a bitmap picture can be cut into tiles") {}

EInvalidGraphic EInvalidGraphic::unknownExtension(std::string_view extension) {
    return EInvalidGraphic(format("拡張子 .%s の画像形式は処理できません", extension),
                           format("Pictures with the extension .%s cannot be read", extension));
}
EInvalidGraphic EInvalidGraphic::invalidBitmap() {
    return EInvalidGraphic("ビットマップイメージが不正です", "The bitmap picture is not valid");
}
EInvalidGraphic EInvalidGraphic::invalidIcon() {
    return EInvalidGraphic("アイコンイメージが不正です", "The icon is not valid");
}
EInvalidGraphic EInvalidGraphic::invalidMetafile() {
    return EInvalidGraphic("メタファイルが不正です", "The metafile is not valid");
}

EFOpenError::EFOpenError(std::string_view path)
    : Exception(format("ファイル %s は開けません", path), format("Cannot open the file %s", path)) {}

EFCreateError::EFCreateError(std::string_view name)
    : Exception(format("ファイル %s を作成できません", name), format("Cannot create the file %s", name)) {}

EReadError::EReadError() : Exception("ストリームからの読み込みエラー", "Error while reading the file") {}

EWriteError::EWriteError() : Exception("ストリームへの書き込みエラー", "Error while writing the file") {}

EOutOfMemory::EOutOfMemory() : Exception("メモリが不足しています", "Out of memory") {}

EInvalidOp::EInvalidOp() : Exception("不正な浮動小数点数演算命令", "Invalid floating-point operation") {}

EOverflow::EOverflow() : Exception("浮動小数点数のオーバーフロー", "Floating-point overflow") {}

EZeroDivide::EZeroDivide() : Exception("0 による浮動小数点数除算", "Floating-point division by zero") {}

EWarningsRefused::EWarningsRefused()
    : Exception("警告があるため、何も書き込まずに中止しました",
                "Stopped because of the warnings; nothing was written") {}

}  // namespace bmputil
