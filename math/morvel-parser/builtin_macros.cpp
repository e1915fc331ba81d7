// The macros every formula starts with.
#include <algorithm>
#include <array>

#include "morvel-parser/builtin_macros.hpp"
#include "morvel-parser/function_registry.hpp"
#include "morvel-parser/mhchem_bridge.hpp"

namespace morvel {

namespace {

struct TextMacro {
  const char* name;
  const char* expansion;
};

constexpr TextMacro kTextMacros[] = {
    {R"m(\bgroup)m", R"m({)m"},
    {R"m(\egroup)m", R"m(})m"},
    {R"m(\lq)m", R"m(`)m"},
    {R"m(\rq)m", R"m(')m"},
    {R"m(\aa)m", R"m(\r a)m"},
    {R"m(\AA)m", R"m(\r A)m"},
    {R"m(~)m", R"m(\nobreakspace)m"},
    {R"m(\hphantom)m", R"m(\smash{\phantom{#1}})m"},
    {R"m(\not)m", R"m(\html@mathml{\mathrel{\mathrlap\@not}\nobreak}{\char"338})m"},
    {R"m(\neq)m", R"m(\html@mathml{\mathrel{\not=}}{\mathrel{\char`≠}})m"},
    {R"m(\ne)m", R"m(\neq)m"},
    {R"m(≠)m", R"m(\neq)m"},
    {R"m(\notin)m", R"m(\html@mathml{\mathrel{{\in}\mathllap{/\mskip1mu}}}{\mathrel{\char`∉}})m"},
    {R"m(∉)m", R"m(\notin)m"},
    {R"m(\notni)m", R"m(\html@mathml{\not\ni}{\mathrel{\char`∌}})m"},
    {R"m(∌)m", R"m(\notni)m"},
    {R"m(\iff)m", R"m(\DOTSB\;\Longleftrightarrow\;)m"},
    {R"m(\implies)m", R"m(\DOTSB\;\Longrightarrow\;)m"},
    {R"m(\impliedby)m", R"m(\DOTSB\;\Longleftarrow\;)m"},
    {R"m(\varGamma)m", R"m(\mathit{\Gamma})m"},
    {R"m(\varDelta)m", R"m(\mathit{\Delta})m"},
    {R"m(\varTheta)m", R"m(\mathit{\Theta})m"},
    {R"m(\varLambda)m", R"m(\mathit{\Lambda})m"},
    {R"m(\varXi)m", R"m(\mathit{\Xi})m"},
    {R"m(\varPi)m", R"m(\mathit{\Pi})m"},
    {R"m(\varSigma)m", R"m(\mathit{\Sigma})m"},
    {R"m(\varUpsilon)m", R"m(\mathit{\Upsilon})m"},
    {R"m(\varPhi)m", R"m(\mathit{\Phi})m"},
    {R"m(\varPsi)m", R"m(\mathit{\Psi})m"},
    {R"m(\varOmega)m", R"m(\mathit{\Omega})m"},
    {R"m(\,)m", R"m(\TextOrMath{\kern{.1667em}}{\mskip{3mu}})m"},
    {R"m(\thinspace)m", R"m(\,)m"},
    {R"m(\>)m", R"m(\mskip{4mu})m"},
    {R"m(\:)m", R"m(\TextOrMath{\kern{.2222em}}{\mskip{4mu}})m"},
    {R"m(\medspace)m", R"m(\:)m"},
    {R"m(\;)m", R"m(\TextOrMath{\kern{.2777em}}{\mskip{5mu}})m"},
    {R"m(\thickspace)m", R"m(\;)m"},
    {R"m(\!)m", R"m(\TextOrMath{\kern{-.1667em}}{\mskip{-3mu}})m"},
    {R"m(\negthinspace)m", R"m(\!)m"},
    {R"m(\negmedspace)m", R"m(\TextOrMath{\kern{-.2222em}}{\mskip{-4mu}})m"},
    {R"m(\negthickspace)m", R"m(\TextOrMath{\kern{-.2777em}}{\mskip{-5mu}})m"},
    {R"m(\enspace)m", R"m(\kern.5em )m"},
    {R"m(\enskip)m", R"m(\hskip.5em\relax)m"},
    {R"m(\quad)m", R"m(\hskip1em\relax)m"},
    {R"m(\qquad)m", R"m(\hskip2em\relax)m"},
    {R"m(\newline)m", R"m(\\\relax)m"},
    {R"m(\@hspace)m", R"m(\hskip #1\relax)m"},
    {R"m(\@hspacer)m", R"m(\rule{0pt}{0pt}\hskip #1\relax)m"},
    {R"m(\llap)m", R"m(\mathllap{\textrm{#1}})m"},
    {R"m(\rlap)m", R"m(\mathrlap{\textrm{#1}})m"},
    {R"m(\clap)m", R"m(\mathclap{\textrm{#1}})m"},
    {R"m(\TeX)m", R"m(\textrm{\html@mathml{T\kern-.1667em\raisebox{-.5ex}{E}\kern-.125emX}{TeX}})m"},
    {R"m(\LaTeX)m", R"m(\textrm{\html@mathml{L\kern-.36em\raisebox{0.21em}{\scriptstyle A}\kern-.15em\TeX}{LaTeX}})m"},
    {R"m(\KaTeX)m", R"m(\textrm{\html@mathml{K\kern-.17em\raisebox{0.21em}{\scriptstyle A}\kern-.15em\TeX}{KaTeX}})m"},
    {R"m(\imath)m", R"m(\html@mathml{\@imath}{ı})m"},
    {R"m(\jmath)m", R"m(\html@mathml{\@jmath}{ȷ})m"},
    {R"m(\minuso)m", R"m(\mathbin{\html@mathml{{\mathrlap{\mathchoice{\kern{0.145em}}{\kern{0.145em}}{\kern{0.1015em}}{\kern{0.0725em}}\circ}{-}}}{\char`⦵}})m"},
    {R"m(\clap)m", R"m(\mathclap{\textrm{#1}})m"},
    {R"m(\mathstrut)m", R"m(\vphantom{(})m"},
    {R"m(\underbar)m", R"m(\underline{\text{#1}})m"},
    {R"m(\Bbbk)m", R"m(\Bbb{k})m"},
    {R"m(\substack)m", R"m(\begin{subarray}{c}#1\end{subarray})m"},
    {R"m(\boxed)m", R"m(\fbox{$\displaystyle{#1}$})m"},
    {R"m(\colon)m", R"m(\nobreak\mskip2mu\mathpunct{}\mathchoice{\mkern-3mu}{\mkern-3mu}{}{}{:}\mskip6mu\relax)m"},
    {R"m(\dots)m", R"m(\cdots)m"},
    {R"m(\cdots)m", R"m(\@cdots)m"},
    {R"m(\dotsb)m", R"m(\cdots)m"},
    {R"m(\dotsm)m", R"m(\cdots)m"},
    {R"m(\dotsi)m", R"m(\!\cdots)m"},
    {R"m(\dotsx)m", R"m(\ldots\,)m"},
    {R"m(\dotso)m", R"m(\ldots)m"},
    {R"m(\DOTSI)m", R"m(\relax)m"},
    {R"m(\DOTSB)m", R"m(\relax)m"},
    {R"m(\DOTSX)m", R"m(\relax)m"},
    {R"m(\gvertneqq)m", R"m(\@gvertneqq)m"},
    {R"m(\lvertneqq)m", R"m(\@lvertneqq)m"},
    {R"m(\ngeqq)m", R"m(\@ngeqq)m"},
    {R"m(\ngeqslant)m", R"m(\@ngeqslant)m"},
    {R"m(\nleqq)m", R"m(\@nleqq)m"},
    {R"m(\nleqslant)m", R"m(\@nleqslant)m"},
    {R"m(\nshortmid)m", R"m(\@nshortmid)m"},
    {R"m(\nshortparallel)m", R"m(\@nshortparallel)m"},
    {R"m(\nsubseteqq)m", R"m(\@nsubseteqq)m"},
    {R"m(\nsupseteqq)m", R"m(\@nsupseteqq)m"},
    {R"m(\ulcorner)m", R"m(\@ulcorner)m"},
    {R"m(\urcorner)m", R"m(\@urcorner)m"},
    {R"m(\llcorner)m", R"m(\@llcorner)m"},
    {R"m(\lrcorner)m", R"m(\@lrcorner)m"},
    {R"m(\varsubsetneq)m", R"m(\@varsubsetneq)m"},
    {R"m(\varsubsetneqq)m", R"m(\@varsubsetneqq)m"},
    {R"m(\varsupsetneq)m", R"m(\@varsupsetneq)m"},
    {R"m(\varsupsetneqq)m", R"m(\@varsupsetneqq)m"},
    {R"m(\lBrace)m", R"m(\mathopen{\{\mkern-3.2mu[})m"},
    {R"m(\rBrace)m", R"m(\mathclose{]\mkern-3.2mu\}})m"},
    {R"m(\llbracket)m", R"m(\mathopen{[\mkern-3.2mu[})m"},
    {R"m(\rrbracket)m", R"m(\mathclose{]\mkern-3.2mu]})m"},
    {R"m(\copyright)m", R"m(\textcircled{c})m"},
    {R"m(\textregistered)m", R"m(\textcircled{\scriptsize R})m"},
    {R"m(\textcopyright)m", R"m(\html@mathml{\textcircled{c}}{\char`©})m"},
    {R"m(\tmspace)m", R"m(\TextOrMath{\kern#1#3}{\mskip#1#2}\relax)m"},
    {R"m(≘)m", R"m(\mathrel{})m"},
    {R"m(≙)m", R"m(\stackrel{\tiny\wedge}{=})m"},
    {R"m(≚)m", R"m(\stackrel{\tiny\vee}{=})m"},
    {R"m(≛)m", R"m(\stackrel{\scriptsize\star}{=})m"},
    {R"m(≝)m", R"m(\stackrel{\tiny\mathrm{def}}{=})m"},
    {R"m(≞)m", R"m(\mathrel{})m"},
    {R"m(≟)m", R"m(\stackrel{\tiny?}{=})m"},
    {R"m(⟂)m", R"m(\perp)m"},
    {R"m(‼)m", R"m(\mathclose{!\mkern-0.8mu!})m"},
    {R"m(⌜)m", R"m(\ulcorner)m"},
    {R"m(⌝)m", R"m(\urcorner)m"},
    {R"m(⌞)m", R"m(\llcorner)m"},
    {R"m(⌟)m", R"m(\lrcorner)m"},
    {R"m(©)m", R"m(\copyright)m"},
    {R"m(®)m", R"m(\textregistered)m"},
    {R"m(∷)m", R"m(\dblcolon)m"},
    {R"m(∹)m", R"m(\eqcolon)m"},
    {R"m(≔)m", R"m(\coloneqq)m"},
    {R"m(≕)m", R"m(\eqqcolon)m"},
    {R"m(⩴)m", R"m(\Coloneqq)m"},
    {R"m(⟦)m", R"m(\llbracket)m"},
    {R"m(⟧)m", R"m(\rrbracket)m"},
    {R"m(⦃)m", R"m(\lBrace)m"},
    {R"m(⦄)m", R"m(\rBrace)m"},
    {R"m(⦵)m", R"m(\minuso)m"},
    {R"m(\dddot)m", R"m({\overset{\raisebox{-0.1ex}{\normalsize ...}}{#1}})m"},
    {R"m(\ddddot)m", R"m({\overset{\raisebox{-0.1ex}{\normalsize ....}}{#1}})m"},
    {R"m(\vdots)m", R"m({\varvdots\rule{0pt}{15pt}})m"},
    {R"m(⋮)m", R"m(\vdots)m"},
    {R"m(\bmod)m", R"m(\mathchoice{\mskip1mu}{\mskip1mu}{\mskip5mu}{\mskip5mu}\mathbin{\rm mod}\mathchoice{\mskip1mu}{\mskip1mu}{\mskip5mu}{\mskip5mu})m"},
    {R"m(\pod)m", R"m(\allowbreak\mathchoice{\mkern18mu}{\mkern8mu}{\mkern8mu}{\mkern8mu}(#1))m"},
    {R"m(\pmod)m", R"m(\pod{{\rm mod}\mkern6mu#1})m"},
    {R"m(\mod)m", R"m(\allowbreak\mathchoice{\mkern18mu}{\mkern12mu}{\mkern12mu}{\mkern12mu}{\rm mod}\,\,#1)m"},
    {R"m(\limsup)m", R"m(\DOTSB\operatorname*{lim\,sup})m"},
    {R"m(\liminf)m", R"m(\DOTSB\operatorname*{lim\,inf})m"},
    {R"m(\injlim)m", R"m(\DOTSB\operatorname*{inj\,lim})m"},
    {R"m(\projlim)m", R"m(\DOTSB\operatorname*{proj\,lim})m"},
    {R"m(\varlimsup)m", R"m(\DOTSB\operatorname*{\overline{\mathrm{lim}}})m"},
    {R"m(\varliminf)m", R"m(\DOTSB\operatorname*{\underline{\mathrm{lim}}})m"},
    {R"m(\varinjlim)m", R"m(\DOTSB\operatorname*{\underrightarrow{\mathrm{lim}}})m"},
    {R"m(\varprojlim)m", R"m(\DOTSB\operatorname*{\underleftarrow{\mathrm{lim}}})m"},
    {R"m(\argmin)m", R"m(\DOTSB\operatorname*{arg\,min})m"},
    {R"m(\argmax)m", R"m(\DOTSB\operatorname*{arg\,max})m"},
    {R"m(\plim)m", R"m(\DOTSB\mathop{\operatorname{plim}}\limits)m"},
    {R"m(\ordinarycolon)m", R"m(:)m"},
    {R"m(\vcentcolon)m", R"m(\mathrel{\mathop\ordinarycolon})m"},
    {R"m(\dblcolon)m", R"m(\html@mathml{\mathrel{\vcentcolon\mathrel{\mkern-.9mu}\vcentcolon}}{\mathop{\char"2237}})m"},
    {R"m(\coloneqq)m", R"m(\html@mathml{\mathrel{\vcentcolon\mathrel{\mkern-1.2mu}=}}{\mathop{\char"2254}})m"},
    {R"m(\Coloneqq)m", R"m(\html@mathml{\mathrel{\dblcolon\mathrel{\mkern-1.2mu}=}}{\mathop{\char"2237\char"3d}})m"},
    {R"m(\coloneq)m", R"m(\html@mathml{\mathrel{\vcentcolon\mathrel{\mkern-1.2mu}\mathrel{-}}}{\mathop{\char"3a\char"2212}})m"},
    {R"m(\Coloneq)m", R"m(\html@mathml{\mathrel{\dblcolon\mathrel{\mkern-1.2mu}\mathrel{-}}}{\mathop{\char"2237\char"2212}})m"},
    {R"m(\eqqcolon)m", R"m(\html@mathml{\mathrel{=\mathrel{\mkern-1.2mu}\vcentcolon}}{\mathop{\char"2255}})m"},
    {R"m(\Eqqcolon)m", R"m(\html@mathml{\mathrel{=\mathrel{\mkern-1.2mu}\dblcolon}}{\mathop{\char"3d\char"2237}})m"},
    {R"m(\eqcolon)m", R"m(\html@mathml{\mathrel{\mathrel{-}\mathrel{\mkern-1.2mu}\vcentcolon}}{\mathop{\char"2239}})m"},
    {R"m(\Eqcolon)m", R"m(\html@mathml{\mathrel{\mathrel{-}\mathrel{\mkern-1.2mu}\dblcolon}}{\mathop{\char"2212\char"2237}})m"},
    {R"m(\colonapprox)m", R"m(\html@mathml{\mathrel{\vcentcolon\mathrel{\mkern-1.2mu}\approx}}{\mathop{\char"3a\char"2248}})m"},
    {R"m(\Colonapprox)m", R"m(\html@mathml{\mathrel{\dblcolon\mathrel{\mkern-1.2mu}\approx}}{\mathop{\char"2237\char"2248}})m"},
    {R"m(\colonsim)m", R"m(\html@mathml{\mathrel{\vcentcolon\mathrel{\mkern-1.2mu}\sim}}{\mathop{\char"3a\char"223c}})m"},
    {R"m(\Colonsim)m", R"m(\html@mathml{\mathrel{\dblcolon\mathrel{\mkern-1.2mu}\sim}}{\mathop{\char"2237\char"223c}})m"},
    {R"m(\ratio)m", R"m(\vcentcolon)m"},
    {R"m(\coloncolon)m", R"m(\dblcolon)m"},
    {R"m(\colonequals)m", R"m(\coloneqq)m"},
    {R"m(\coloncolonequals)m", R"m(\Coloneqq)m"},
    {R"m(\equalscolon)m", R"m(\eqqcolon)m"},
    {R"m(\equalscoloncolon)m", R"m(\Eqqcolon)m"},
    {R"m(\colonminus)m", R"m(\coloneq)m"},
    {R"m(\coloncolonminus)m", R"m(\Coloneq)m"},
    {R"m(\minuscolon)m", R"m(\eqcolon)m"},
    {R"m(\minuscoloncolon)m", R"m(\Eqcolon)m"},
    {R"m(\coloncolonapprox)m", R"m(\Colonapprox)m"},
    {R"m(\coloncolonsim)m", R"m(\Colonsim)m"},
    {R"m(\simcolon)m", R"m(\mathrel{\sim\mathrel{\mkern-1.2mu}\vcentcolon})m"},
    {R"m(\simcoloncolon)m", R"m(\mathrel{\sim\mathrel{\mkern-1.2mu}\dblcolon})m"},
    {R"m(\approxcolon)m", R"m(\mathrel{\approx\mathrel{\mkern-1.2mu}\vcentcolon})m"},
    {R"m(\approxcoloncolon)m", R"m(\mathrel{\approx\mathrel{\mkern-1.2mu}\dblcolon})m"},
    {R"m(\bra)m", R"m(\mathinner{\langle{#1}|})m"},
    {R"m(\ket)m", R"m(\mathinner{|{#1}\rangle})m"},
    {R"m(\braket)m", R"m(\mathinner{\langle{#1}\rangle})m"},
    {R"m(\Braket)m", R"m(\bra@ket{\left\langle}{\,\middle\vert\,}{\,\middle\vert\,}{\right\rangle})m"},
    {R"m(\Bra)m", R"m(\left\langle#1\right|)m"},
    {R"m(\Ket)m", R"m(\left|#1\right\rangle)m"},
    {R"m(\darr)m", R"m(\downarrow)m"},
    {R"m(\dArr)m", R"m(\Downarrow)m"},
    {R"m(\Darr)m", R"m(\Downarrow)m"},
    {R"m(\lang)m", R"m(\langle)m"},
    {R"m(\rang)m", R"m(\rangle)m"},
    {R"m(\uarr)m", R"m(\uparrow)m"},
    {R"m(\uArr)m", R"m(\Uparrow)m"},
    {R"m(\Uarr)m", R"m(\Uparrow)m"},
    {R"m(\N)m", R"m(\mathbb{N})m"},
    {R"m(\R)m", R"m(\mathbb{R})m"},
    {R"m(\Z)m", R"m(\mathbb{Z})m"},
    {R"m(\alef)m", R"m(\aleph)m"},
    {R"m(\alefsym)m", R"m(\aleph)m"},
    {R"m(\Alpha)m", R"m(\mathrm{A})m"},
    {R"m(\Beta)m", R"m(\mathrm{B})m"},
    {R"m(\bull)m", R"m(\bullet)m"},
    {R"m(\Chi)m", R"m(\mathrm{X})m"},
    {R"m(\clubs)m", R"m(\clubsuit)m"},
    {R"m(\cnums)m", R"m(\mathbb{C})m"},
    {R"m(\Complex)m", R"m(\mathbb{C})m"},
    {R"m(\Dagger)m", R"m(\ddagger)m"},
    {R"m(\diamonds)m", R"m(\diamondsuit)m"},
    {R"m(\empty)m", R"m(\emptyset)m"},
    {R"m(\Epsilon)m", R"m(\mathrm{E})m"},
    {R"m(\Eta)m", R"m(\mathrm{H})m"},
    {R"m(\exist)m", R"m(\exists)m"},
    {R"m(\harr)m", R"m(\leftrightarrow)m"},
    {R"m(\hArr)m", R"m(\Leftrightarrow)m"},
    {R"m(\Harr)m", R"m(\Leftrightarrow)m"},
    {R"m(\hearts)m", R"m(\heartsuit)m"},
    {R"m(\image)m", R"m(\Im)m"},
    {R"m(\infin)m", R"m(\infty)m"},
    {R"m(\Iota)m", R"m(\mathrm{I})m"},
    {R"m(\isin)m", R"m(\in)m"},
    {R"m(\Kappa)m", R"m(\mathrm{K})m"},
    {R"m(\larr)m", R"m(\leftarrow)m"},
    {R"m(\lArr)m", R"m(\Leftarrow)m"},
    {R"m(\Larr)m", R"m(\Leftarrow)m"},
    {R"m(\lrarr)m", R"m(\leftrightarrow)m"},
    {R"m(\lrArr)m", R"m(\Leftrightarrow)m"},
    {R"m(\Lrarr)m", R"m(\Leftrightarrow)m"},
    {R"m(\Mu)m", R"m(\mathrm{M})m"},
    {R"m(\natnums)m", R"m(\mathbb{N})m"},
    {R"m(\Nu)m", R"m(\mathrm{N})m"},
    {R"m(\Omicron)m", R"m(\mathrm{O})m"},
    {R"m(\plusmn)m", R"m(\pm)m"},
    {R"m(\rarr)m", R"m(\rightarrow)m"},
    {R"m(\rArr)m", R"m(\Rightarrow)m"},
    {R"m(\Rarr)m", R"m(\Rightarrow)m"},
    {R"m(\real)m", R"m(\Re)m"},
    {R"m(\reals)m", R"m(\mathbb{R})m"},
    {R"m(\Reals)m", R"m(\mathbb{R})m"},
    {R"m(\Rho)m", R"m(\mathrm{P})m"},
    {R"m(\sdot)m", R"m(\cdot)m"},
    {R"m(\sect)m", R"m(\S)m"},
    {R"m(\spades)m", R"m(\spadesuit)m"},
    {R"m(\sub)m", R"m(\subset)m"},
    {R"m(\sube)m", R"m(\subseteq)m"},
    {R"m(\supe)m", R"m(\supseteq)m"},
    {R"m(\Tau)m", R"m(\mathrm{T})m"},
    {R"m(\thetasym)m", R"m(\vartheta)m"},
    {R"m(\weierp)m", R"m(\wp)m"},
    {R"m(\Zeta)m", R"m(\mathrm{Z})m"},
    {R"m(\blue)m", R"m(\textcolor{##6495ed}{#1})m"},
    {R"m(\orange)m", R"m(\textcolor{##ffa500}{#1})m"},
    {R"m(\pink)m", R"m(\textcolor{##ff00af}{#1})m"},
    {R"m(\red)m", R"m(\textcolor{##df0030}{#1})m"},
    {R"m(\green)m", R"m(\textcolor{##28ae7b}{#1})m"},
    {R"m(\gray)m", R"m(\textcolor{gray}{#1})m"},
    {R"m(\purple)m", R"m(\textcolor{##9d38bd}{#1})m"},
    {R"m(ℬ)m", R"m(\mathscr{B})m"},
    {R"m(ℰ)m", R"m(\mathscr{E})m"},
    {R"m(ℱ)m", R"m(\mathscr{F})m"},
    {R"m(ℋ)m", R"m(\mathscr{H})m"},
    {R"m(ℐ)m", R"m(\mathscr{I})m"},
    {R"m(ℒ)m", R"m(\mathscr{L})m"},
    {R"m(ℳ)m", R"m(\mathscr{M})m"},
    {R"m(ℛ)m", R"m(\mathscr{R})m"},
    {R"m(ℭ)m", R"m(\mathfrak{C})m"},
    {R"m(ℌ)m", R"m(\mathfrak{H})m"},
    {R"m(ℨ)m", R"m(\mathfrak{Z})m"},
    {R"m(\notni)m", R"m(\html@mathml{\not\ni}{\mathrel{\char`∌}})m"},
    {R"m(\angln)m", R"m({\angl n})m"},
    {R"m(\set)m", R"m(\bra@set{\{\,}{\mid}{}{\,\}})m"},
    {R"m(\Set)m", R"m(\bra@set{\left\{\:}{\;\middle\vert\;}{\;\middle\Vert\;}{\:\right\}})m"},
    {R"m(\tripledash)m", R"m({\vphantom{-}\raisebox{2.56mu}{$\mkern2mu\tiny\text{-}\mkern1mu\text{-}\mkern1mu\text{-}\mkern2mu$}})m"},
};

static_assert(std::size(kTextMacros) == kTextMacroCount);

TokenList tokens_of(std::string_view text) { return lex_to_stack(text); }

Expected<TokenList> noexpand_macro(MacroExpander& ex) {
  Token t = ex.pop_token();
  if (ex.is_expandable(t.text)) {
    t.noexpand = true;
    t.treat_as_relax = true;
  }
  return TokenList{std::move(t)};
}

Expected<TokenList> first_of_two(MacroExpander& ex) {
  MORVEL_TRY(auto args, ex.consume_args(2));
  return std::move(args[0]);
}

Expected<TokenList> second_of_two(MacroExpander& ex) {
  MORVEL_TRY(auto args, ex.consume_args(2));
  return std::move(args[1]);
}

Expected<TokenList> if_next_char(MacroExpander& ex) {
  MORVEL_TRY(auto args, ex.consume_args(3));
  ex.consume_spaces();
  const std::string wanted = args[0].empty() ? std::string() : args[0].back().text;
  if (ex.future_token().text == wanted) return std::move(args[1]);
  return std::move(args[2]);
}

Expected<TokenList> if_star(MacroExpander& ex) {
  MORVEL_TRY(auto args, ex.consume_args(2));
  if (ex.future_token().text == "*") {
    ex.pop_token();
    return std::move(args[0]);
  }
  return std::move(args[1]);
}

Expected<TokenList> text_or_math(MacroExpander& ex) {
  MORVEL_TRY(auto args, ex.consume_args(2));
  return std::move(ex.mode() == Mode::text ? args[0] : args[1]);
}

Expected<TokenList> dotsc(MacroExpander& ex) {
  static constexpr std::array<std::string_view, 18> kFollowers = {
      "$", ")", ".", ";", "]", "\\}", "\\bigr", "\\Bigr", "\\rceil", "\\right", "\\biggr", "\\Biggr",
      "\\rbrack", "\\rbrace", "\\rangle", "\\rfloor", "\\rgroup", "\\rmoustache"};
  const std::string& next = ex.future_token().text;
  const bool spaced = std::find(kFollowers.begin(), kFollowers.end(), next) != kFollowers.end();
  return tokens_of(spaced ? "\\ldots\\," : "\\ldots");
}

Expected<TokenList> newcommand_macro(MacroExpander& ex) { return new_command(ex, false, true); }
Expected<TokenList> renewcommand_macro(MacroExpander& ex) { return new_command(ex, true, false); }
Expected<TokenList> providecommand_macro(MacroExpander& ex) { return new_command(ex, true, true); }

// Value of a whole token text as a number in `base`, with an optional sign.
std::optional<std::int64_t> read_in_base(const std::string& text, int base) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size()) return std::nullopt;
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0 || d >= base) return std::nullopt;
    if (v < (std::int64_t{1} << 40)) v = v * base + d;
  }
  return negative ? -v : v;
}

Expected<TokenList> char_macro(MacroExpander& ex) {
  Token t = ex.pop_token();
  int base = 10;
  std::int64_t number = 0;
  SourceLocation loc;
  if (t.text == "`") {
    Token c = ex.pop_token();
    loc = c.loc;
    std::size_t at = 0;
    if (!c.text.empty() && c.text[0] == '\\') {
      at = c.text.size() >= 2 ? 1 : std::string::npos;
    }
    if (c.text.empty() || at == std::string::npos)
      number = 0;
    else
      number = decode_utf8(c.text, at).first;
  } else {
    Token digit = t;
    if (t.text == "\"") {
      base = 16;
      digit = ex.pop_token();
    } else if (t.text == "'") {
      base = 8;
      digit = ex.pop_token();
    }
    loc = digit.loc;
    number = read_in_base(digit.text, base).value_or(0);
    for (;;) {
      auto more = read_in_base(ex.future_token().text, base);
      if (!more) break;
      ex.pop_token();
      // Saturate: anything this large is rejected by \@char anyway.
      if (number < (std::int64_t{1} << 40) && number > -(std::int64_t{1} << 40)) number = number * base + *more;
    }
  }
  TokenList reading{make_token("\\@char", loc), make_token("{", loc)};
  std::string digits = std::to_string(number);
  if (number < 0) {
    reading.push_back(make_token("-", loc));
    digits.erase(0, 1);
  }
  for (char d : digits) reading.push_back(make_token(std::string(1, d), loc));
  reading.push_back(make_token("}", loc));
  std::reverse(reading.begin(), reading.end());
  return reading;
}

Expected<TokenList> swallow_one(MacroExpander& ex) {
  MORVEL_TRY(auto args, ex.consume_args(1));
  return TokenList{};
}

Expected<TokenList> second_of_html(MacroExpander& ex) {
  MORVEL_TRY(auto args, ex.consume_args(2));
  return std::move(args[1]);
}

Expected<TokenList> bra_ket_builder(MacroExpander& ex, bool every_bar) {
  MORVEL_TRY(auto parts, ex.consume_args(4));
  MORVEL_TRY(auto body_args, ex.consume_args(1));
  auto reading = [](const TokenList& stack) { return TokenList(stack.rbegin(), stack.rend()); };
  const TokenList body = reading(body_args[0]);
  const TokenList middle = reading(parts[1]);
  const TokenList double_middle = reading(parts[2]);
  TokenList out = reading(parts[0]);
  int depth = 0;
  bool replaced = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const Token& t = body[i];
    if (t.text == "{") ++depth;
    if (t.text == "}") --depth;
    if (depth == 0 && t.text == "|" && (every_bar || !replaced)) {
      replaced = true;
      if (!double_middle.empty() && i + 1 < body.size() && body[i + 1].text == "|") {
        out.insert(out.end(), double_middle.begin(), double_middle.end());
        ++i;
      } else {
        out.insert(out.end(), middle.begin(), middle.end());
      }
      continue;
    }
    out.push_back(t);
  }
  const TokenList right = reading(parts[3]);
  out.insert(out.end(), right.begin(), right.end());
  std::reverse(out.begin(), out.end());
  ex.begin_macro_group();
  auto expanded = ex.expand_tokens(std::move(out));
  ex.end_macro_group();
  return expanded;
}

Expected<TokenList> bra_ket(MacroExpander& ex) { return bra_ket_builder(ex, true); }
Expected<TokenList> bra_set(MacroExpander& ex) { return bra_ket_builder(ex, false); }

Expected<TokenList> chemistry(MacroExpander& ex, std::string_view kind) {
  MORVEL_TRY(auto args, ex.consume_args(1));
  const TokenList reading(args[0].rbegin(), args[0].rend());
  std::string text;
  if (!reading.empty()) {
    std::uint64_t expected = reading.front().loc.start;
    for (const Token& t : reading) {
      if (t.loc.start > expected) {
        text += ' ';
        expected = t.loc.start;
      }
      text += t.text;
      expected += t.text.size();
    }
  }
  const ChemOutcome outcome = run_chemistry_driver(kind, text);
  if (!outcome.ok) {
    const std::string detail = outcome.unbalanced_brace ? "extra close brace or missing open brace"
                                                        : "mhchem: " + outcome.message;
    return make_error("\\" + std::string(kind) + ": " + detail);
  }
  return tokens_of(outcome.tex);
}

Expected<TokenList> ce_macro(MacroExpander& ex) { return chemistry(ex, "ce"); }
Expected<TokenList> pu_macro(MacroExpander& ex) { return chemistry(ex, "pu"); }

}  // namespace

bool is_defined(MacroExpander& ex, const std::string& name) {
  if (ex.find_macro(name) || lookup_function(name)) return true;
  if (lookup_symbol(Mode::math, name) || lookup_symbol(Mode::text, name)) return true;
  return name == "\\limits" || name == "\\nolimits" || name == "^" || name == "_";
}

Expected<TokenList> new_command(MacroExpander& ex, bool exists_ok, bool nonexists_ok) {
  MORVEL_TRY(ConsumedArg name_arg, ex.consume_arg());
  const std::string name = name_arg.tokens.empty() ? std::string() : name_arg.tokens.back().text;
  const bool exists = is_defined(ex, name);
  if (exists && !exists_ok)
    return make_error("\\newcommand{" + name + "} attempting to redefine " + name + "; use \\renewcommand");
  if (!exists && !nonexists_ok)
    return make_error("\\renewcommand{" + name + "} when command " + name +
                      " does not yet exist; use \\newcommand");
  std::uint32_t count = 0;
  ex.consume_spaces();
  if (ex.future_token().text == "[") {
    ex.pop_token();
    const Token n = ex.pop_token();
    std::string digits = n.text;
    if (!digits.empty() && digits[0] == '+') digits.erase(0, 1);
    if (!digits.empty() && digits.size() <= 9 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      count = static_cast<std::uint32_t>(std::stoul(digits));
    if (ex.pop_token().text != "]") return make_error("Expected ] in \\newcommand");
  }
  MORVEL_TRY(ConsumedArg body, ex.consume_arg());
  ex.define_macro(name, MacroDefinition{MacroTokens{std::move(body.tokens), count}});
  return TokenList{};
}

const MacroTable& builtin_macro_table() {
  static const MacroTable table = [] {
    MacroTable t;
    t.reserve(2 * (kTextMacroCount + kCodeMacroCount));
    // Later entries replace earlier ones, as successive definitions would.
    for (const auto& m : kTextMacros) t.insert_or_assign(m.name, MacroDefinition{std::string_view(m.expansion)});
    const std::pair<const char*, BuiltinMacro> code[] = {
        {"\\noexpand", noexpand_macro},
        {"\\@firstoftwo", first_of_two},
        {"\\@secondoftwo", second_of_two},
        {"\\@ifnextchar", if_next_char},
        {"\\@ifstar", if_star},
        {"\\TextOrMath", text_or_math},
        {"\\dotsc", dotsc},
        {"\\newcommand", newcommand_macro},
        {"\\renewcommand", renewcommand_macro},
        {"\\providecommand", providecommand_macro},
        {"\\char", char_macro},
        {"\\operatorname", nullptr},
        {"\\message", swallow_one},
        {"\\errmessage", swallow_one},
        {"\\htmlClass", second_of_html},
        {"\\htmlData", second_of_html},
        {"\\htmlId", second_of_html},
        {"\\bra@ket", bra_ket},
        {"\\bra@set", bra_set},
        {"\\ce", ce_macro},
        {"\\pu", pu_macro},
    };
    static_assert(std::size(code) == kCodeMacroCount);
    for (const auto& [name, fn] : code) {
      if (fn)
        t.insert_or_assign(name, MacroDefinition{fn});
      else
        t.insert_or_assign(name,
                           MacroDefinition{std::string_view("\\@ifstar\\operatornamewithlimits\\operatorname@")});
    }
    return t;
  }();
  return table;
}

void install_builtin_macros(MacroExpander& ex) { ex.macros().set_base(&builtin_macro_table()); }

std::vector<std::string> builtin_macro_names() {
  std::vector<std::string> out;
  for (const auto& m : kTextMacros) out.emplace_back(m.name);
  return out;
}

}  // namespace morvel
