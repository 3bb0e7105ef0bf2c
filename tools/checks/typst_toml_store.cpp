// The indexed table store of the Typst TOML reader against the plain store that looks every key
// up linearly, on random files of headers and keys. Build from the repository root after a build:
//   g++ -std=c++20 -O1 -Isrc tools/checks/typst_toml_store.cpp -o /tmp/toml_check \
//     build/dev/src/libzz_readers.a build/dev/src/libzz_core.a build/dev/src/libzz_ast.a \
//     $(pkg-config --libs icu-uc icu-i18n libpcre2-8 libdeflate) -lpthread && /tmp/toml_check
#include <cstdio>
#include <random>
#include "readers/typst/data.hpp"
using namespace brenk_readers::typst;
using Entries = std::vector<std::pair<std::string, Value>>;
std::string dump(const Value& v);
std::string dump(const Value& v) {
  if (auto* d = v.get<Dict>()) { std::string o="{"; for (auto& [k,x]: d->pairs) o += k + ":" + dump(x) + ","; return o+"}"; }
  if (auto* a = v.get<Array>()) { std::string o="["; for (auto& x: a->items) o += dump(x) + ","; return o+"]"; }
  if (auto* s = v.get<Str>()) return "\"" + s->text + "\"";
  if (auto* i = v.get<Integer>()) return std::to_string(i->limbs().empty()?0:i->limbs()[0]);
  return "?";
}
Value plain(const std::vector<std::string>& lines) {
  Entries root; std::vector<std::string> path;
  for (auto line : lines) {
    if (line.front()=='[') { // headers only of the simple form used below
      std::string name = line.substr(1, line.size()-2);
      if (!name.empty() && name.front()=='[') name = name.substr(1);
      if (!name.empty() && name.back()==']') name.pop_back();
      path.clear(); size_t s=0; while (true) { size_t d=name.find('.',s); std::string p=name.substr(s, d==std::string::npos?d:d-s); if(!p.empty()) path.push_back(p); if(d==std::string::npos)break; s=d+1; }
      continue;
    }
    size_t eq=line.find('='); std::string key=line.substr(0,eq); key.erase(key.find_last_not_of(' ')+1);
    std::string val=line.substr(eq+1); val.erase(0, val.find_first_not_of(' '));
    Value v = data::toml_value(val);
    Entries* t=&root; bool drop=false;
    for (auto& p: path) { Entries::iterator it=t->begin(); for(;it!=t->end();++it) if(it->first==p) break;
      if (it==t->end()) { t->emplace_back(p, Value(Dict{})); t=&t->back().second.get<Dict>()->pairs; }
      else if (auto* d=it->second.get<Dict>()) t=&d->pairs; else { drop=true; break; } }
    if (drop) continue;
    bool done=false; for (auto& e:*t) if(e.first==key){e.second=std::move(v);done=true;break;}
    if(!done) t->emplace_back(key, std::move(v));
  }
  data::sort_tables(root); return Value(Dict{std::move(root)});
}
int main() {
  std::mt19937 rng(7);
  const char* headers[] = {"[a]","[b]","[a.b]","[[a]]","[a.c]","[b.a]","[a.b.c]","[c]"};
  const char* keys[] = {"a","b","c"};
  const char* vals[] = {"1","2","{a = 1, b = 2}","{b = {a = 1}, a = 3}","{a = 1, a = 2}","[1, {a = 1}]","\"x\"","{}"};
  int bad=0;
  for (int round=0; round<20000; ++round) {
    std::vector<std::string> lines; std::string text;
    int n = rng()%10+1;
    for (int i=0;i<n;++i){ std::string l = rng()%3==0 ? headers[rng()%8] : std::string(keys[rng()%3]) + " = " + vals[rng()%8]; lines.push_back(l); text += l + "\n"; }
    std::string a=dump(data::toml(text)), b=dump(plain(lines));
    if (a!=b) { if (bad++<3) printf("DIFF\n%s\n%s\n%s\n", text.c_str(), a.c_str(), b.c_str()); }
  }
  printf("diffs %d\n", bad);
}
