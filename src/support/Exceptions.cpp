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

EConvertError::EConvertError(std::string_view text) : Exception(format("'%s' は整数ではありません", text)) {}

EDivByZero::EDivByZero() : Exception("ゼロによる除算") {}

ERangeError ERangeError::countBelowOne(std::string_view text) {
    return ERangeError(format("分割数 '%s' は 1 以上でなければなりません", text));
}

ERangeError ERangeError::countTooLarge(std::string_view text) {
    return ERangeError(format("分割数 '%s' が大きすぎます", text));
}

EInvalidOperation::EInvalidOperation() : Exception("ビットマップを持っている時のみイメージの変更が可能です") {}

EInvalidGraphic EInvalidGraphic::unknownExtension(std::string_view extension) {
    return EInvalidGraphic(format("拡張子 .%s の画像形式は処理できません", extension));
}
EInvalidGraphic EInvalidGraphic::invalidBitmap() { return EInvalidGraphic("ビットマップイメージが不正です"); }
EInvalidGraphic EInvalidGraphic::invalidIcon() { return EInvalidGraphic("アイコンイメージが不正です"); }
EInvalidGraphic EInvalidGraphic::invalidMetafile() { return EInvalidGraphic("メタファイルが不正です"); }

EFOpenError::EFOpenError(std::string_view path) : Exception(format("ファイル %s は開けません", path)) {}

EFCreateError::EFCreateError(std::string_view name) : Exception(format("ファイル %s を作成できません", name)) {}

EReadError::EReadError() : Exception("ストリームからの読み込みエラー") {}

EWriteError::EWriteError() : Exception("ストリームへの書き込みエラー") {}

EInvalidOp::EInvalidOp() : Exception("不正な浮動小数点数演算命令") {}

EOverflow::EOverflow() : Exception("浮動小数点数のオーバーフロー") {}

EZeroDivide::EZeroDivide() : Exception("0 による浮動小数点数除算") {}

}  // namespace bmputil
