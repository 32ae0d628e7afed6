#pragma once
// The library's message boxes and warning sound: the part of the unit Miscelan
// that reports to the user. Everything goes through the plat::ui hooks, so the
// record engine and the server code call these without knowing whether a
// window system exists; a Qt program installs real dialogs, a headless one
// gets a log line and the box's default answer.
//
// Boxes are modal: a GUI program calls them from its main thread. From any
// other thread the Qt handlers answer the default at once (see QtDialogs.h).

#include <string>

// Flags and answers of ShowMensagemBox, with the values the programs have
// always passed and compared: a button set in the low four bits, an icon in
// the next four and the default button's index in bits 8 and 9.
namespace mb {
inline constexpr int Ok = 0;
inline constexpr int OkCancel = 1;
inline constexpr int AbortRetryIgnore = 2;
inline constexpr int YesNoCancel = 3;
inline constexpr int YesNo = 4;
inline constexpr int RetryCancel = 5;
inline constexpr int CancelTryContinue = 6;

inline constexpr int IconError = 0x10;
inline constexpr int IconQuestion = 0x20;
inline constexpr int IconWarning = 0x30;
inline constexpr int IconInformation = 0x40;

inline constexpr int DefaultButton1 = 0x000;
inline constexpr int DefaultButton2 = 0x100;
inline constexpr int DefaultButton3 = 0x200;

inline constexpr int IdOk = 1;
inline constexpr int IdCancel = 2;
inline constexpr int IdAbort = 3;
inline constexpr int IdRetry = 4;
inline constexpr int IdIgnore = 5;
inline constexpr int IdYes = 6;
inline constexpr int IdNo = 7;
inline constexpr int IdClose = 8;
inline constexpr int IdTryAgain = 10;
inline constexpr int IdContinue = 11;
}  // namespace mb

// What a final error ("QWErroFinal…") does once TraduzMensagens has put it in
// words. Each program chooses in main, before threads start:
//  - FecharPrograma: the desktop tools show it with the closing notice, then
//    ask the program to end (plat::ui::requestQuit);
//  - FalharOperacao: a server logs it and TraduzMensagens raises it as a
//    plat::Exception, which fails the operation at hand (the company, the
//    file) while the program keeps running.
// The default is FalharOperacao: a program that forgot to choose must never be
// ended by a library call.
enum class TratamentoErroFinal { FecharPrograma, FalharOperacao };
void setTratamentoErroFinal(TratamentoErroFinal tratamento);
TratamentoErroFinal tratamentoErroFinal();

// True when the text starts with the final-error prefix, in any case.
bool ehErroFinal(const std::string& texto);

// An information box with the application's title and an OK button. A final
// error is not shown: it is raised as a plat::Exception carrying the whole
// text (prefix included) for the caller to handle.
void ShowMensagem(const std::string& texto);

// Any box; answers the button pressed as an mb::Id… value. Headless (or
// off the GUI thread) it answers the box's default button.
int ShowMensagemBox(const std::string& texto, const std::string& titulo, int flags);

// The warning sound.
void Bip();
